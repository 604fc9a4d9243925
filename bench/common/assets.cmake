# mj_bench_assets(target): the benchmark reads the built asset tree, MJ_ASSETS_DIR
# (the build's own unless set), and is built after it when the tree is built here.
function(mj_bench_assets target)
  set(_dir ${MJ_ASSETS_DIR})
  if(NOT _dir)
    set(_dir ${CMAKE_BINARY_DIR}/assets)
  endif()
  target_compile_definitions(${target} PRIVATE MJ_ASSETS_DIR="${_dir}")
  if(TARGET assets)
    add_dependencies(${target} assets)
  endif()
endfunction()
