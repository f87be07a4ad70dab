# Importing a foreign catalogue of 100,000 new items into one of 100,000, against a bare insert.
add_executable(zorvik_bench_import ${CMAKE_CURRENT_LIST_DIR}/ImportBench.cpp)
target_link_libraries(zorvik_bench_import PRIVATE zorvik_gui)
