// Singly linked lists that hold pointers and count them in 16 bits. They serve
// as stacks, as queues, and as lists of associations kept in key order (the
// hash tables' buckets are such lists). Nodes belong to the list; the elements
// are destroyed only on request.
//
// Element types plug in through free functions found by argument-dependent
// lookup:
//   DestroyElement(T*)                       - delete flag of Clear/RemoveIf
//   WriteElement(std::ostream&, const T&)    - stream form of one element
// and key types through KeyText, KeyCompare, KeyEqual and KeyStopsInsertion.
#pragma once
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "mvstream.h"
#include "xerr.h"

template <class T>
void DestroyElement(T* element) { delete element; }

template <class T>
void DestroyValue(T* value) { delete value; }

// Default key order: the byte-wise order of the key texts.
template <class K>
int KeyCompare(const K& stored, const K& sought) { return std::strcmp(KeyText(stored), KeyText(sought)); }

template <class K>
bool KeyEqual(const K& a, const K& b) { return KeyCompare(a, b) == 0; }

// Insertion stops at the first stored key that does not order before the new one.
template <class K>
bool KeyStopsInsertion(const K& stored, const K& added) { return KeyCompare(stored, added) >= 0; }

template <class T>
struct Ta1WayNode {
    Ta1WayNode* next;
    T* element;
};

template <class T>
class Ta1L {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;

    Ta1L() = default;
    Ta1L(const Ta1L&) = delete;
    Ta1L& operator=(const Ta1L&) = delete;
    virtual ~Ta1L() { ReleaseNodes(false); }

    virtual T* Put(T* element) = 0;
    virtual T* Get() = 0;
    virtual T* Peek() = 0;

    uint16_t Count() const { return count_; }
    bool IsEmpty() const { return head_ == nullptr; }
    Ta1WayNode<T>* Head() const { return head_; }

    Ta1WayNode<T>* AddHead(T* element) {
        RequireRoom();
        head_ = new Ta1WayNode<T>{head_, element};
        if (!head_->next) OnBecameNonEmpty(head_);
        ++count_;
        return head_;
    }

    T* RemoveHead() {
        if (!head_) return nullptr;
        Ta1WayNode<T>* node = head_;
        head_ = node->next;
        T* element = node->element;
        delete node;
        --count_;
        if (!head_) OnBecameEmpty();
        return element;
    }

    void Clear(bool destroyElements) { ReleaseNodes(destroyElements); }

    // Unlinks every element for which predicate(element) is true, destroying
    // it when asked; the others keep their order. Answers the number removed.
    template <class Predicate>
    uint16_t RemoveIf(Predicate predicate, bool destroyElements) {
        uint16_t removed = 0;
        Ta1WayNode<T>* previous = nullptr;
        Ta1WayNode<T>* node = head_;
        while (node) {
            Ta1WayNode<T>* next = node->next;
            if (predicate(node->element)) {
                (previous ? previous->next : head_) = next;
                if (destroyElements) DestroyElement(node->element);
                delete node;
                --count_;
                ++removed;
            } else {
                previous = node;
            }
            node = next;
        }
        OnTailMayHaveChanged(previous);
        return removed;
    }

    template <class Callback>
    void ForEachElement(Callback callback) const {
        for (Ta1WayNode<T>* node = head_; node; node = node->next) callback(node->element);
    }

    // Stream form: u16 count, then the elements head to tail.
    void WriteTo(std::ostream& out) const {
        WriteU16(out, count_);
        for (Ta1WayNode<T>* node = head_; node; node = node->next) WriteElement(out, *node->element);
    }

protected:
    void RequireRoom() const {
        if (count_ == kMaxCount) THROW_AT(xCCErrOvflo);
    }
    // Hooks for the queue's tail.
    virtual void OnBecameNonEmpty(Ta1WayNode<T>*) {}
    virtual void OnBecameEmpty() {}
    virtual void OnTailMayHaveChanged(Ta1WayNode<T>*) {}

    void ReleaseNodes(bool destroyElements) {
        while (head_) {
            Ta1WayNode<T>* node = head_;
            head_ = node->next;
            if (destroyElements) DestroyElement(node->element);
            delete node;
        }
        count_ = 0;
        OnBecameEmpty();
    }

    Ta1WayNode<T>* head_ = nullptr;
    uint16_t count_ = 0;
};

// A stack.
template <class T>
class Ta1LIFO : public Ta1L<T> {
public:
    ~Ta1LIFO() override { this->ReleaseNodes(false); }
    T* Put(T* element) override {
        this->AddHead(element);
        return element;
    }
    T* Get() override { return this->RemoveHead(); }
    T* Peek() override { return this->head_ ? this->head_->element : nullptr; }
};

// A queue.
template <class T>
class Ta1FIFO : public Ta1L<T> {
public:
    ~Ta1FIFO() override { this->ReleaseNodes(false); }
    T* Put(T* element) override { return AddTail(element); }
    T* Get() override { return this->RemoveHead(); }
    T* Peek() override { return this->head_ ? this->head_->element : nullptr; }

    T* AddTail(T* element) {
        this->RequireRoom();
        auto* node = new Ta1WayNode<T>{nullptr, element};
        if (tail_) tail_->next = node;
        else this->head_ = node;
        tail_ = node;
        ++this->count_;
        return element;
    }

    Ta1WayNode<T>* Tail() const { return tail_; }

protected:
    void OnBecameNonEmpty(Ta1WayNode<T>* node) override { tail_ = node; }
    void OnBecameEmpty() override { tail_ = nullptr; }
    void OnTailMayHaveChanged(Ta1WayNode<T>* lastKept) override { tail_ = lastKept; }

private:
    Ta1WayNode<T>* tail_ = nullptr;
};

// An association: a key held by value and a value pointer it does not own.
template <class K, class VP>
struct TaAbsAssoc {
    TaAbsAssoc(const K& k, VP v) : key(k), value(v) {}
    K key;
    VP value;
};

template <class K, class V>
struct TaPAssoc : TaAbsAssoc<K, V*> {
    TaPAssoc(const K& k, V* v) : TaAbsAssoc<K, V*>(k, v) {}
};

// Associations in ascending key order, one per key.
template <class K, class V>
class Ta1LSorted : public Ta1L<TaPAssoc<K, V>> {
public:
    using Assoc = TaPAssoc<K, V>;
    using Node = Ta1WayNode<Assoc>;

    ~Ta1LSorted() override { this->ReleaseNodes(false); }

    // Links the association at its place in key order; null (nothing changed)
    // when an equal key is present.
    Assoc* Put(Assoc* assoc) override {
        Node* previous = nullptr;
        Node* stop = this->head_;
        while (stop && !KeyStopsInsertion(stop->element->key, assoc->key)) {
            previous = stop;
            stop = stop->next;
        }
        if (stop && KeyEqual(stop->element->key, assoc->key)) return nullptr;
        this->RequireRoom();
        auto* node = new Node{stop, assoc};
        (previous ? previous->next : this->head_) = node;
        ++this->count_;
        return assoc;
    }
    Assoc* Get() override { return this->RemoveHead(); }
    Assoc* Peek() override { return this->head_ ? this->head_->element : nullptr; }

    // Builds the association from a copy of the key; allocates nothing when the key is present.
    Assoc* Add(const K& key, V* value) {
        if (FindAssoc(key)) return nullptr;
        auto* assoc = new Assoc(key, value);
        if (!Put(assoc)) {
            delete assoc;
            return nullptr;
        }
        return assoc;
    }

    Assoc* FindAssoc(const K& key) const {
        Node* previous = nullptr;
        return FindNode(key, previous);
    }

    V* FindValue(const K& key) const {
        Assoc* assoc = FindAssoc(key);
        return assoc ? assoc->value : nullptr;
    }

    // Unlinks the association FindAssoc finds and returns it alive.
    Assoc* Unlink(const K& key) {
        Node* previous = nullptr;
        Node* node = FindNodeLink(key, previous);
        if (!node) return nullptr;
        (previous ? previous->next : this->head_) = node->next;
        Assoc* assoc = node->element;
        delete node;
        --this->count_;
        return assoc;
    }

    // Unlinks and destroys the association; returns its value.
    V* RemoveKey(const K& key) {
        Assoc* assoc = Unlink(key);
        if (!assoc) return nullptr;
        V* value = assoc->value;
        delete assoc;
        return value;
    }

    template <class Callback>
    void ForEach(Callback callback) const {
        for (Node* node = this->head_; node; node = node->next) callback(node->element);
    }

    // As Clear, but with the flag destroys each value first, then the association.
    void ClearAll(bool destroyValues) {
        while (this->head_) {
            Node* node = this->head_;
            this->head_ = node->next;
            if (destroyValues) {
                DestroyValue(node->element->value);
                delete node->element;
            }
            delete node;
        }
        this->count_ = 0;
    }

private:
    Assoc* FindNode(const K& key, Node*& previous) const {
        Node* node = FindNodeLink(key, previous);
        return node ? node->element : nullptr;
    }

    Node* FindNodeLink(const K& key, Node*& previous) const {
        previous = nullptr;
        for (Node* node = this->head_; node; previous = node, node = node->next) {
            if (KeyCompare(node->element->key, key) > 0) return nullptr;
            if (KeyEqual(node->element->key, key)) return node;
        }
        return nullptr;
    }
};

// Ta1L::Clear with the delete flag on a list of associations destroys the
// associations (their keys), never their values.
template <class K, class V>
void DestroyElement(TaPAssoc<K, V>* assoc) { delete assoc; }
