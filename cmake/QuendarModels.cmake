# The processor model descriptions (models/*.json) become C++ tables at build
# time: models/generate.py checks every description and writes the table a
# target asks for into the build tree. Nothing of models/ is installed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB QUENDAR_MODEL_DESCRIPTIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/models/*.json)
# The tables the descriptions share (models/common/).
file(GLOB QUENDAR_MODEL_SHARED_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/models/common/*.json)

# The architectural events every model counts.
set(QUENDAR_CORE_EVENTS ${CMAKE_SOURCE_DIR}/models/common/core-events.json)
# The miss and reference events of the cache and TLB miss-ratio report.
set(QUENDAR_MISS_RATIOS ${CMAKE_SOURCE_DIR}/models/common/miss-ratios.json)
# The lines of the prefetch report, each events over events.
set(QUENDAR_PREFETCH_RATES ${CMAKE_SOURCE_DIR}/models/common/prefetch-rates.json)
# The bytes each counted access moves, for the bandwidth report.
set(QUENDAR_BANDWIDTH ${CMAKE_SOURCE_DIR}/models/common/bandwidth.json)

# quendar_model_table(<kind> <output>): the command that generates one table
# (kind: identification, ostrum, core-events, miss-ratios, prefetch-rates,
# bandwidth or access-rows, see models/generate.py).
function(quendar_model_table kind output)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/models/generate.py ${kind} ${output} ${QUENDAR_MODEL_DESCRIPTIONS}
    DEPENDS ${CMAKE_SOURCE_DIR}/models/generate.py ${QUENDAR_MODEL_DESCRIPTIONS} ${QUENDAR_CORE_EVENTS}
      ${QUENDAR_MISS_RATIOS} ${QUENDAR_PREFETCH_RATES} ${QUENDAR_BANDWIDTH} ${QUENDAR_MODEL_SHARED_TABLES}
    COMMENT "Generating the ${kind} table of the processor models"
    VERBATIM)
endfunction()
