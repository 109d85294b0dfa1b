// A switch that is on for exactly the life of a scope: the guard turns it on
// when made and off when the scope is left, by return or by exception. The
// switch is any callable taking a bool, so that the owner of the flag is the
// one that changes it.
#pragma once
#include <utility>

template <typename Switch>
class ScopedSwitch {
public:
    explicit ScopedSwitch(Switch turn) : turn_(std::move(turn)) { turn_(true); }
    ~ScopedSwitch() { turn_(false); }
    ScopedSwitch(const ScopedSwitch&) = delete;
    ScopedSwitch& operator=(const ScopedSwitch&) = delete;

private:
    Switch turn_;
};
