# stampout's flow; the program is main.cc with it, in both builds.
set(stampout_sources stampout.cc)
