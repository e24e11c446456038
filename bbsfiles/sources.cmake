# CONFIG.SL2, NODES.SL2, the user files and the text helpers.
set(bbsfiles_sources config.cc node_file.cc user_files.cc text_helpers.cc)
