# The frame suite again, loaded under a real German locale and under the plain C locale: the
# library's settings copy must follow the environment's locale at load.
if(TARGET test_frame)
  add_test(NAME frame_locale_de COMMAND test_frame --gtest_brief=1 --gtest_filter=LoadedLocale.*)
  set_tests_properties(frame_locale_de PROPERTIES
    ENVIRONMENT "LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;TESSEL_EXPECT_LOCALE=de_DE")
  add_test(NAME frame_locale_c COMMAND test_frame --gtest_brief=1 --gtest_filter=LoadedLocale.*)
  set_tests_properties(frame_locale_c PROPERTIES ENVIRONMENT "LC_ALL=C;LANG=C;TESSEL_EXPECT_LOCALE=C")
  # Wine keeps the user's locale in the prefix's registry and rewrites it when a program starts
  # under another locale: these runs must not overlap with any other program in the prefix.
  set_tests_properties(frame_locale_de frame_locale_c PROPERTIES RUN_SERIAL TRUE)
endif()
