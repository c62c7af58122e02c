# How many times longer than in a release build this build's tests may wait
# for work that must end (tests/pace.hpp, and PATIENCE in the end-to-end
# scripts). Each leaves at least three times the slowest wait of the build's
# whole suite, run on two cores of a busy machine (CORVANE_TEST_WAIT_LOG):
# under the sanitizers, beside a busy loop on the same two cores, the slowest
# wait took 19 s against a bound of 100 s, and the slowest heavy one 144 s
# against 800 s.
#
#   CORVANE_BUILD_PACE         for every wait
#   CORVANE_BUILD_HEAVY_PACE   for work made heavy on purpose (tests/pace.hpp), which a sanitizer slows
#                              far more: one proof of 65,536 glyphs takes 28 ms in a release build and
#                              20 s to 46 s under AddressSanitizer on two cores
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread" OR CORVANE_SANITIZE)
  set(CORVANE_BUILD_PACE 10)
  set(CORVANE_BUILD_HEAVY_PACE 40)
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(CORVANE_BUILD_PACE 1)
  set(CORVANE_BUILD_HEAVY_PACE 1)
else()
  set(CORVANE_BUILD_PACE 4)
  set(CORVANE_BUILD_HEAVY_PACE 10)
endif()
