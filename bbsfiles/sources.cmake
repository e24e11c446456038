# CONFIG.SL2, NODES.SL2, the user files, the text helpers and the
# programs' start-up.
set(bbsfiles_sources config.cc node_file.cc user_files.cc text_helpers.cc
                     program_start.cc)
