# The portable half of the platform layer: the seam, the exit chain, the
# console rules, multitasker detection, the waits and the decimal formatter.
set(platform_sources host.cc process.cc console.cc multitasker.cc waits.cc
                     text.cc)
