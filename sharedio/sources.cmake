# Shared files, region locks, record files, the layer's start-up and
# the exit report.
set(sharedio_sources shared_file.cc region_lock.cc record_file.cc
                     shared_io.cc exit_report.cc)
