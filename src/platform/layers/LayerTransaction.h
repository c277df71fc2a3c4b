#pragma once

// Groups layer changes and says whether they animate implicitly. By default a change of a layer's
// position or opacity, while the layer sits in a tree, animates from its drawn value to the new
// one over animationDuration(); inside a scope that disables actions it takes effect at once.
// Scopes nest: the innermost setting wins until that scope ends. Main thread.

namespace LayerTransaction {

bool disableActions();
double animationDuration(); // seconds of an implicit animation: 0.25

class Scope {
public:
    explicit Scope(bool disableActions);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool m_previous;
};

} // namespace LayerTransaction
