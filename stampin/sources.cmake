# stampin's flow; the program is main.cc with it, in both builds.
set(stampin_sources stampin.cc)
