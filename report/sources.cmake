# The report: the lines of the activity logs, the merge of the logs, the
# newest callers, the statistics, their text and ANSI forms, and code
# page 437 as UTF-8, and the sysop's own layout (the template).
set(report_sources log_line.cc report.cc render.cc logs.cc cp437.cc
    template.cc)
# The web page, which only the host program offers.
set(report_web_sources html.cc)
