#include "shell/game.h"

#include <cstdlib>

#include "sim/planet.h"
#include "view/view.h"

void warm_up() {
    while (rand() / 2147483647.0 < 0.99995)
        step_planets();
}

void frame(game &g) {
    for (planet &p : universe)
        p.cleanup(g.background, g.buffer);
    step_planets();
    view_keys();
    for (planet &p : universe)
        p.display(g.buffer);
}
