# Shared files, region locks, record files and the exit report.
set(sharedio_sources shared_file.cc region_lock.cc record_file.cc
                     exit_report.cc)
