# The portable half of the platform layer: the seam, the exit chain, the
# console rules, multitasker detection and the waits.
set(platform_sources host.cc process.cc console.cc multitasker.cc waits.cc)
