# Runs the cross-built Windows programs under Wine, in a private 32-bit prefix inside the
# build tree, without the Mono and Gecko installers and without Wine's debug output.
#
# Wine takes the system's code page from the Unix locale of each process it starts (LC_ALL
# first): pl_PL gives 1250, ru_RU 1251, ja_JP 932. The tests' texts and names beyond the code
# page are written for 1252, which Wine gives the C locales, so the locale is fixed here rather
# than taken from whoever runs the tests. C.UTF-8, which Debian always has, also keeps the
# names of the files that Wine makes on the Unix side in UTF-8.
set(KESTROVA_WINE_ENV
    env
    LC_ALL=C.UTF-8
    WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    WINEARCH=win32
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVA_WINE_ENV} wine)

# Tests that run under Wine name this fixture: the prefix is made once before them (about
# 20 s the first time) and the Wine server is stopped after them.
function(kestrova_wine_fixture)
    add_test(NAME wine_prefix_init COMMAND ${KESTROVA_WINE_ENV} sh -c "wineboot --init && wineserver -w")
    set_tests_properties(wine_prefix_init PROPERTIES FIXTURES_SETUP wine)
    add_test(NAME wine_server_stop COMMAND ${KESTROVA_WINE_ENV} sh -c "wineserver -k || true")
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
