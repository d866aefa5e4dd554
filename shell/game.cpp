#include "shell/game.h"

#include <cstdlib>

#include "sim/planet.h"
#include "view/view.h"

game::game(BITMAP *background, BITMAP *buffer)
    : background(background), buffer(buffer), messages(background, buffer),
      scores(background, buffer, &messages) {}

void warm_up() {
    while (rand() / 2147483647.0 < 0.99995)
        step_planets();
}

void frame(game &g) {
    for (planet &p : universe)
        p.cleanup(g.background, g.buffer);
    step_planets();
    view_keys();
    g.scores.display();
    g.messages.display();
    for (planet &p : universe)
        p.display(g.buffer);
}
