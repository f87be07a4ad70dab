# Settings for the project's own targets only, linked privately so that nothing reaches a
# parent project or an outside consumer of zorvik_gui:
# - zorvik_common: language level, warnings, sanitizers (every target of ours, tests included);
# - zorvik_strict: the Qt defines that keep the program's own sources honest about text.
add_library(zorvik_common INTERFACE)
target_compile_features(zorvik_common INTERFACE cxx_std_20)
target_compile_definitions(zorvik_common INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
target_compile_options(zorvik_common INTERFACE -Wall -Wextra -Wno-unused-parameter $<$<BOOL:${ZORVIK_WERROR}>:-Werror>)
if(ZORVIK_SANITIZE)
  target_compile_options(zorvik_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zorvik_common INTERFACE -fsanitize=address,undefined)
endif()

add_library(zorvik_strict INTERFACE)
target_compile_definitions(zorvik_strict INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS)
