# Sanitizers, applied to every target so that libraries, tests and programs
# agree. SWEEP_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer.
# SWEEP_TSAN: ThreadSanitizer, for the runs that take deadsweep's second
# thread (it cannot be combined with AddressSanitizer).
if(SWEEP_SANITIZE AND SWEEP_TSAN)
  message(FATAL_ERROR "SWEEP_SANITIZE and SWEEP_TSAN cannot be combined: choose one")
endif()
if(SWEEP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SWEEP_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
