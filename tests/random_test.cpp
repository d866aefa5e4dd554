#include <cstdlib>
#include <gtest/gtest.h>

#include "sim/random.h"

namespace {

// The C library's own generator, in a state of the test's: rand() after srand(seed) gives the
// same numbers, and the process's generator is left alone.
class c_library_generator {
  public:
    explicit c_library_generator(unsigned seed) { initstate_r(seed, state, sizeof state, &data); }
    int draw() {
        int32_t n;
        random_r(&data, &n);
        return n;
    }

  private:
    char state[128] = {}; // rand()'s own size of state
    random_data data = {};
};

TEST(random_test, the_game_draws_what_the_c_library_draws_from_the_same_seed) {
    for (unsigned seed :
         {0u, 1u, 7u, 42u, 2147483646u, 2147483647u, 2147483648u, 4294967295u, 1767380000u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        c_library_generator c(seed);
        random_source ours;
        ours.seed_with(seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(ours.draw(), c.draw()) << "draw " << i;
        EXPECT_EQ(ours.drawn, 2000u);
    }
}

} // namespace
