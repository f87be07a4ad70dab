# The item grid on 100,000 items: opening, scrolling, a cell edit, a filter change.
add_executable(zorvik_bench_grid ${CMAKE_CURRENT_LIST_DIR}/GridBench.cpp)
target_link_libraries(zorvik_bench_grid PRIVATE zorvik_gui Qt6::Test)
