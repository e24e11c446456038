# The report: the lines of the activity logs, the merge of the logs, the
# newest callers, the statistics and their text and ANSI forms.
set(report_sources log_line.cc report.cc render.cc logs.cc)
