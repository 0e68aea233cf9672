#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The pool of worker threads that runs the world's per-frame loops. The calling thread hands a job
// over, takes part in it, and returns once every element is done and every woken worker has finished.
// Jobs of at most 256 elements never leave the calling thread. Jobs start from one thread at a time.
class Workers final {
 public:
  static constexpr uint32_t MAX_THREADS = 16;
  static constexpr size_t taskPerStep   = 16;
  static constexpr size_t taskPerThread = 128;

  Workers();
  ~Workers();
  Workers(const Workers&)            = delete;
  Workers& operator=(const Workers&) = delete;

  // The processors this process may run on (UsableCpus), clamped to 1..16.
  static uint32_t maxThreads();
  // Names the calling thread; the system keeps the first 15 bytes.
  static void setThreadName(const char* name);

  template <class T, class F>
  static void parallelFor(T* data, size_t count, F&& func) {
    inst().run(data, count, func);
  }
  template <class C, class F>
  static void parallelFor(C& elements, F&& func) {
    inst().run(std::data(elements), std::size(elements), func);
  }
  template <class T, class F>
  static void parallelTasks(T* data, size_t count, F&& func) {
    inst().run(data, count, func);
  }
  template <class C, class F>
  static void parallelTasks(C& elements, F&& func) {
    inst().run(std::data(elements), std::size(elements), func);
  }

  // The same loop on exactly `workers` woken workers besides the calling thread (at most
  // MAX_THREADS; 0 and 1 keep it on the calling thread), whatever the element count and the
  // hardware: for measuring how a loop scales. The world's loops size themselves.
  template <class C, class F>
  static void parallelTasksOn(uint32_t workers, C& elements, F&& func) {
    inst().run(std::data(elements), std::size(elements), func, workers == 0 ? 1 : workers);
  }

  // Test seams: the number of workers the last job woke (1 when it stayed on the calling thread),
  // and a hardware concurrency to use instead of the real one (0 restores it).
  static uint32_t lastTaskCount();
  static void overrideConcurrency(uint32_t n);

 private:
  // A callable held without allocating: the job's lambda lives on the caller's stack for the whole job.
  struct Func {
    void* ctx                                        = nullptr;
    void (*call)(void* ctx, uint8_t* data, size_t n) = nullptr;
    void operator()(uint8_t* data, size_t n) const { call(ctx, data, n); }
  };

  static Workers& inst();

  // fixedTasks 0: as many workers as the job's size and the hardware allow.
  template <class T, class F>
  void run(T* data, size_t count, F& func, uint32_t fixedTasks = 0) {
    auto body = [&func](uint8_t* p, size_t n) {
      T* elt = reinterpret_cast<T*>(p);
      for (size_t i = 0; i < n; ++i) func(elt[i]);
    };
    using Body  = decltype(body);
    workSet     = reinterpret_cast<uint8_t*>(const_cast<std::remove_const_t<T>*>(data));
    workSize    = count;
    workEltSize = sizeof(T);
    workFunc    = Func{&body, [](void* ctx, uint8_t* p, size_t n) { (*static_cast<Body*>(ctx))(p, n); }};
    execWork(fixedTasks);
    workFunc = Func{};
  }

  void execWork(uint32_t fixedTasks);
  void taskLoop();
  void threadFunc(uint32_t id);

  bool running = true;
  std::thread th[MAX_THREADS];
  std::mutex sync;
  std::condition_variable workWait;
  int workTbd        = 0;
  uint8_t* workSet   = nullptr;
  size_t workSize    = 0;
  size_t workEltSize = 0;
  Func workFunc;
  std::atomic<int> progressIt{0};
  uint32_t taskCount = 0;
  std::atomic<int> taskDone{0};
};
