# Read by cpack: each package's first description line is its own summary (the game's and
# the board's), rather than the project's one line put before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
