# Start-up benchmark: the installer bundle against two bare wizards (empty
# pages; the same welcome page), all closed by a preloaded library as soon as
# their window is painted.
add_library(closewhenshown MODULE ${CMAKE_CURRENT_LIST_DIR}/closewhenshown.cpp)
target_link_libraries(closewhenshown PRIVATE Qt::Widgets)

add_executable(barewizard ${CMAKE_CURRENT_LIST_DIR}/barewizard.cpp)
target_link_libraries(barewizard PRIVATE Qt::Widgets)
target_compile_definitions(barewizard PRIVATE LOGO_PATH="${CMAKE_SOURCE_DIR}/resources/corvalis_logo.png"
                                             MAKER_SITE_URL="${MAKER_SITE_URL}")
