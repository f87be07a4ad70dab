# Casting and removing a buff in the real window on 100,000 items and 10,000 buffs.
add_executable(zorvik_bench_buffs ${CMAKE_CURRENT_LIST_DIR}/BuffBench.cpp)
target_link_libraries(zorvik_bench_buffs PRIVATE zorvik_gui Qt6::Test)
