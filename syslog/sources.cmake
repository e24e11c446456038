# SYSLOG.DBF and the search for its last logon.
set(syslog_sources syslog.cc logon_scan.cc)
