# The ctest test that stands for a test program whose cases cannot be listed (not built, or it failed
# when asked for its list): it fails, saying why.
#   cmake -DWHY=<text> -P Fails.cmake
message(FATAL_ERROR "${WHY}")
