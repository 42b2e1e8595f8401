# sweep_sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer when
# SWEEP_SANITIZE is on; empty otherwise. Applied to every target so that
# libraries, tests and programs agree.
if(SWEEP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
