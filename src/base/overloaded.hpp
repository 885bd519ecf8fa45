#pragma once

namespace base {

// Lambdas made one visitor for std::visit, one for each alternative of a
// variant: an alternative that none of them takes does not compile, so a
// new kind of message or element is handled wherever it is dispatched.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang before 17 deduces no aggregate's template arguments by itself.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace base
