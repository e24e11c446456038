# The DOS half of the platform layer. Its portable pieces decode DOS
# data structures and format text, and are tested on the host as well;
# the rest, the start-up code, the interrupts, the host and the run time,
# is built for DOS only.
set(dos_portable_sources dos_data.cc text_format.cc)
set(dos_host_sources crt0_dos.S interrupts_dos.S dos_host_console.cc
                     dos_host_files.cc dos_host_sharing.cc
                     ${dos_portable_sources} runtime_dos.cc)
