# The prologue, the snapshot of the caller and activity.log.
set(activitylog_sources prologue.cc snapshot.cc activity_file.cc
                         append_lock.cc)
