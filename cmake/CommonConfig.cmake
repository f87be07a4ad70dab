# One interface target carries the language level, warnings and Qt defines for every target of
# the project, so nothing is set globally for a parent project.
add_library(zorvik_common INTERFACE)
target_compile_features(zorvik_common INTERFACE cxx_std_20)
target_compile_definitions(zorvik_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
target_compile_options(zorvik_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(ZORVIK_SANITIZE)
  target_compile_options(zorvik_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zorvik_common INTERFACE -fsanitize=address,undefined)
endif()
