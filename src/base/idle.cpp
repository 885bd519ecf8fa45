/*
 * Keeps at most one GLib idle source, whose id in source_ is nonzero exactly while a run is
 * pending.
 */
#include "base/idle.hpp"

#include <glib.h>

namespace base {

IdleOnce::IdleOnce(std::function<void()> run) : run_(std::move(run)) {}

IdleOnce::~IdleOnce() {
    cancel();
}

void IdleOnce::schedule() {
    if (source_) return;
    source_ = g_idle_add(on_idle, this);
}

void IdleOnce::cancel() {
    if (source_) g_source_remove(source_);
    source_ = 0;
}

int IdleOnce::on_idle(void* data) {
    auto& self = *static_cast<IdleOnce*>(data);
    // Cleared before the run, so that the function can schedule the next one and a destructor does
    // not remove the source being dispatched.
    self.source_ = 0;
    // Last: the function may drop this.
    self.run_();
    return G_SOURCE_REMOVE;
}

}  // namespace base
