// A model of what a look on a 3D map explores, independent of the game's
// scan and spread: the free squares of the sight sector connected to the
// square behind the party (diagonally only past no view-blocking side),
// plus the blocking squares beside them. rows: one string per map row,
// '#' where a square blocks the view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace automap_model {

using Square = std::pair<int, int>;

// The model: which squares a look from (px, py) at angle `angle` explores.
inline std::set<Square> model(const std::vector<std::string>& rows, int px, int py, uint16_t angle, int radius) {
    const int w = int(rows[0].size()), h = int(rows.size());
    const int r = std::clamp(radius, 3, 10);
    const int c = ((1024 - angle) % 16384 + 16384) % 16384 / 2048;
    static const int step[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    const int x0 = px - step[c][0], y0 = py - step[c][1];
    // In the sector: straight sectors a widening triangle ahead, diagonal
    // ones the square quarter, both up to r rows away.
    const auto in_sector = [&](int dx, int dy) {
        if (c % 2)
            return dx * step[c][0] >= 0 && dy * step[c][1] >= 0 && std::abs(dx) <= r && std::abs(dy) <= r;
        const int ahead = step[c][0] ? dx * step[c][0] : dy * step[c][1];
        const int side = step[c][0] ? std::abs(dy) : std::abs(dx);
        return ahead >= 0 && ahead <= r && side <= ahead;
    };
    const auto inside = [&](int x, int y) { return x >= 1 && x <= w && y >= 1 && y <= h; };
    const auto wall = [&](int x, int y) { return rows[size_t(y - 1)][size_t(x - 1)] == '#'; };
    const auto free_cell = [&](int x, int y) {
        return in_sector(x - x0, y - y0) && inside(x, y) && !wall(x, y);
    };
    const auto blocking_cell = [&](int x, int y) {
        return !(x == x0 && y == y0) && in_sector(x - x0, y - y0) && inside(x, y) && wall(x, y);
    };
    std::set<Square> reached{{x0, y0}};
    std::queue<Square> todo;
    todo.push({x0, y0});
    static const int side[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    static const int diagonal[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    while (!todo.empty()) {
        const auto [x, y] = todo.front();
        todo.pop();
        const auto visit = [&](int nx, int ny) {
            if (free_cell(nx, ny) && reached.insert({nx, ny}).second) todo.push({nx, ny});
        };
        for (const auto& s : side) visit(x + s[0], y + s[1]);
        for (int k = 0; k < 4; k++) {
            const int* a = side[k];
            const int* b = side[(k + 1) % 4];
            if (!blocking_cell(x + a[0], y + a[1]) && !blocking_cell(x + b[0], y + b[1]))
                visit(x + diagonal[k][0], y + diagonal[k][1]);
        }
    }
    std::set<Square> seen;
    for (const auto& [x, y] : reached) {
        if (inside(x, y)) seen.insert({x, y});
        for (const auto& s : side)
            if (blocking_cell(x + s[0], y + s[1])) seen.insert({x + s[0], y + s[1]});
    }
    return seen;
}

}  // namespace automap_model
