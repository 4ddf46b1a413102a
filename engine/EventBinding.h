#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace oru {

// One engine event handled for as long as the binding lives: it assigns the handler to the event and,
// when it goes (or is released), puts back the handler the event had before. The engine's events are
// plain std::function members; a window that listens to them binds them here instead of clearing them
// by hand, so that what it found there comes back when it is gone.
template <typename Signature> class TEventBinding {
public:
    TEventBinding() = default;
    TEventBinding(std::function<Signature>& event, std::function<Signature> handler)
        : FEvent(&event)
        , FPrevious(std::exchange(event, std::move(handler)))
    {
    }
    TEventBinding(const TEventBinding&) = delete;
    TEventBinding& operator=(const TEventBinding&) = delete;
    TEventBinding(TEventBinding&& other) noexcept
        : FEvent(std::exchange(other.FEvent, nullptr))
        , FPrevious(std::move(other.FPrevious))
    {
    }
    TEventBinding& operator=(TEventBinding&& other) noexcept
    {
        if (this != &other) {
            Release();
            FEvent = std::exchange(other.FEvent, nullptr);
            FPrevious = std::move(other.FPrevious);
        }
        return *this;
    }
    ~TEventBinding() { Release(); }

    bool Bound() const { return FEvent != nullptr; }
    // Puts the previous handler back; the binding is then empty. A handler may release its own binding
    // while it runs, as long as it uses nothing it captured afterwards.
    void Release()
    {
        if (std::function<Signature>* event = std::exchange(FEvent, nullptr))
            *event = std::move(FPrevious);
        FPrevious = nullptr;
    }
    // Forgets the event without touching it, for when the engine that owns it is already gone.
    void Dismiss()
    {
        FEvent = nullptr;
        FPrevious = nullptr;
    }

private:
    std::function<Signature>* FEvent = nullptr;
    std::function<Signature> FPrevious;
};

// The bindings of one listener, released together in the reverse order of binding, so that an event
// bound twice comes back to what it was before the first.
class TEventBindings {
public:
    TEventBindings() = default;
    TEventBindings(const TEventBindings&) = delete;
    TEventBindings& operator=(const TEventBindings&) = delete;
    ~TEventBindings() { Release(); }

    template <typename Signature, typename Handler>
    void Bind(std::function<Signature>& event, Handler&& handler)
    {
        FBindings.push_back(std::make_unique<THeld<Signature>>(
            TEventBinding<Signature>(event, std::function<Signature>(std::forward<Handler>(handler)))));
    }
    bool Empty() const { return FBindings.empty(); }
    void Release()
    {
        while (!FBindings.empty()) {
            // Taken out of the list first: a handler put back may run and bind again.
            std::unique_ptr<IHeld> last = std::move(FBindings.back());
            FBindings.pop_back();
            last->Release();
        }
    }
    void Dismiss()
    {
        for (const std::unique_ptr<IHeld>& binding : FBindings)
            binding->Dismiss();
        FBindings.clear();
    }

private:
    struct IHeld {
        virtual ~IHeld() = default;
        virtual void Release() = 0;
        virtual void Dismiss() = 0;
    };
    template <typename Signature> struct THeld final : IHeld {
        explicit THeld(TEventBinding<Signature> binding)
            : Binding(std::move(binding))
        {
        }
        void Release() override { Binding.Release(); }
        void Dismiss() override { Binding.Dismiss(); }
        TEventBinding<Signature> Binding;
    };
    std::vector<std::unique_ptr<IHeld>> FBindings;
};

} // namespace oru
