#include <allegro.h>
#include <gtest/gtest.h>

#include "input/controls.h"

namespace {

// A layout's + or - on a key the game already uses for something else keeps that use: the
// key that turns the sound off must not zoom as well.
TEST(controls_test, a_layout_key_zooms_only_where_no_control_has_it) {
    struct row {
        int scan_code;
        bool zooms;
    };
    auto saved = control_keys[ZOOM_IN];
    for (row r : {row{KEY_CLOSEBRACE, true}, row{KEY_M, false}, row{KEY_ENTER, false},
                  row{KEY_0, false}, row{KEY_MINUS, false}, row{0, false}, row{KEY_MAX, false}}) {
        SCOPED_TRACE(r.scan_code);
        add_key(ZOOM_IN, r.scan_code);
        bool added = control_keys[ZOOM_IN] != saved;
        EXPECT_EQ(added, r.zooms);
        control_keys[ZOOM_IN] = saved;
    }
}

// Each control answers its own keys, every key of it, and no other control answers them.
TEST(controls_test, every_key_holds_its_control_alone) {
    for (int c = 0; c < CONTROLS; c++)
        for (int k : control_keys[c]) {
            SCOPED_TRACE(testing::Message() << "control " << c << ", key " << k);
            key[k] = 1;
            for (int other = 0; other < CONTROLS; other++)
                EXPECT_EQ(held(static_cast<control>(other)), other == c);
            key[k] = 0;
        }
}

} // namespace
