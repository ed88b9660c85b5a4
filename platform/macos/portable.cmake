# The macOS backend's scripts, argument vectors and decisions: no system
# calls, so every platform builds them and its tests check them.
target_sources(installercore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/osascript.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packagetype.cpp
)
