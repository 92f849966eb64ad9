glintara_test(star_tests
  SOURCES
    BuiltInStarTest.cpp
  DEPS glintara_app)
