# stamp-report's flow: its command line, its run and its one writer; the
# program is main.cc with it, in both builds (STAMPREP.EXE in DOS).
set(stampreport_sources stampreport.cc options.cc output.cc)
