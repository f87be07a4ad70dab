#pragma once
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace podstorage {
// Storage of `bytes` bytes; a large one is a mapping of its own. Throw std::bad_alloc.
void* allocate(size_t bytes);
// The storage at `p` (`oldBytes`, its first `keep` bytes kept) made `newBytes` long: a mapping
// is moved as it is, without copying what it holds.
void* resize(void* p, size_t oldBytes, size_t newBytes, size_t keep);
void release(void* p, size_t bytes) noexcept;
}

// A vector of plain values whose storage grows without copying them: once it is large, it is
// a mapping of its own, which the system moves to a larger place as it stands (and whose pages
// are taken only when first written). A catalogue column of a million rows so grows by a batch
// of rows for the cost of that batch alone.
template <typename T>
class PodVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;

    PodVector() = default;
    PodVector(const PodVector& other) { append(other.data_, other.size_); }
    PodVector(PodVector&& other) noexcept { swap(other); }
    PodVector& operator=(const PodVector& other) {
        if (this != &other) {
            PodVector copy(other);
            swap(copy);
        }
        return *this;
    }
    PodVector& operator=(PodVector&& other) noexcept {
        PodVector gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~PodVector() { podstorage::release(data_, capacity_ * sizeof(T)); }
    void swap(PodVector& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& back() { return data_[size_ - 1]; }

    void push_back(T value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* values, size_t n) {
        if (n == 0) return;
        if (size_ + n > capacity_) grow(size_ + n);
        std::memcpy(data_ + size_, values, n * sizeof(T));
        size_ += n;
    }
    // New values are zero.
    void resize(size_t n) {
        if (n > capacity_) grow(n);
        if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    // New values are left as the storage has them, for the caller to write.
    void resizeForWriting(size_t n) {
        if (n > capacity_) grow(n);
        size_ = n;
    }
    void reserve(size_t n) {
        if (n > capacity_) setCapacity(n);
    }
    void clear() { size_ = 0; }
    void shrink_to_fit() {
        if (capacity_ > size_) setCapacity(size_);
    }

private:
    void grow(size_t needed) {
        const size_t doubled = capacity_ > (size_t(-1) / sizeof(T)) / 2 ? needed : capacity_ * 2;
        setCapacity(needed > doubled ? needed : (doubled < 16 ? 16 : doubled));
    }
    void setCapacity(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        data_ = static_cast<T*>(podstorage::resize(data_, capacity_ * sizeof(T), n * sizeof(T), size_ * sizeof(T)));
        capacity_ = n;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
