#include "run/MedicaoAntecipada.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// The priority (nice) of the measuring threads: CessaoPrioridade below the
// calling thread's, within the system's range; none when it cannot be read.
std::optional<int> PrioridadeCedida() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (nice == -1 && errno != 0) return std::nullopt;
  return std::min(nice + CessaoPrioridade, 19);
}

// Puts the calling thread in the batch class at the priority given; each
// left as it is when the system refuses. The priority is set, not lowered
// from the thread's own: a thread started by another measuring thread
// already has that one's.
void CedeVez(std::optional<int> prioridade) {
  const sched_param semPrioridade{};
  ::sched_setscheduler(0, SCHED_BATCH, &semPrioridade);
  if (prioridade) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), *prioridade);
}

// What the calling thread has used so far: the times it gave the processor
// up to wait, and the processor's time.
struct TUso {
  bool valido = false;
  long esperas = 0;
  std::chrono::nanoseconds processador{};
};

TUso UsoDaThread() {
  // The processor's time from the thread's clock: the usage's own is
  // counted in the scheduler's ticks (4 ms) on many systems.
  rusage uso{};
  timespec processador{};
  if (::getrusage(RUSAGE_THREAD, &uso) != 0 || ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processador) != 0) return {};
  return {true, uso.ru_nvcsw,
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::seconds(processador.tv_sec)) +
              std::chrono::nanoseconds(processador.tv_nsec)};
}

}  // namespace

// What a phase's threads share with the run's thread: how a path is measured,
// the rows named, and the running average. Each thread holds it, so that a
// thread left behind by a stop finishes its file with it and then ends, after
// the measurer itself may be gone.
struct TMedicaoAntecipada::TCompartilhado {
  enum class TEstado { Esperando, Medindo, Pronta };
  struct TTarefa {
    int linha = 0;
    std::string caminho;
    TEstado estado = TEstado::Esperando;
    TMedida medida;
    std::exception_ptr erro;  // what the measurement threw, for the run's thread
    std::chrono::steady_clock::time_point medidaEm;  // when it became Pronta
  };

  TCompartilhado(const TPathMapping& mapeamento, TConferencia conferir, double limiteMicros, TMedidor medidor)
      : mapeamento(mapeamento), conferir(conferir), limiteMicros(limiteMicros), medidor(std::move(medidor)) {}

  // Measures a path; gives in tempo how long the file held the thread: the
  // whole time when the thread slept in it (an open or a read that waited:
  // a share, a disk), else the processor's time only. A thread kept from
  // the processor by busier ones (at its lower priority, often for a
  // scheduler's slice of some milliseconds) was not held by its file, and
  // more threads would not measure faster.
  TMedida Mede(TWindowsLookup& busca, const std::string& caminho, std::chrono::steady_clock::duration& tempo) const {
    const TUso antes = UsoDaThread();
    const auto inicio = std::chrono::steady_clock::now();
    TMedida medida = medidor ? medidor(busca, caminho) : MedeCaminho(busca, mapeamento, caminho, conferir);
    tempo = std::chrono::steady_clock::now() - inicio;
    const TUso depois = UsoDaThread();
    if (antes.valido && depois.valido && depois.esperas == antes.esperas) tempo = depois.processador - antes.processador;
    return medida;
  }

  // Adds a measurement's time to the average and decides how many threads a
  // batch wakes from now on (lock held). True when the rows waiting now
  // want more threads awake.
  bool Cronometra(std::chrono::steady_clock::duration tempo) {
    const double micros = std::chrono::duration<double, std::micro>(tempo).count();
    mediaMicros += (micros - mediaMicros) / 8;
    cronometrado = true;
    if (umPorLinha && mediaMicros < limiteMicros / 2) {
      umPorLinha = false;
    } else if (!umPorLinha && mediaMicros > limiteMicros) {
      umPorLinha = true;
      return Esperando() > 0;
    }
    return false;
  }

  // The rows named and not yet taken by a thread (lock held).
  int Esperando() const { return proxima - proximaMedir; }

  // What getting a thread for the rows waiting takes: waking one that
  // waits, or else starting one while the phase has fewer than its limit
  // and more are wanted (each row a thread of its own, or none yet); in
  // batches, a thread busy with a file goes on to the rows waiting without
  // sleeping. Decided with the lock held (a thread to start is counted from
  // then on), done with it released (Faz).
  enum class TAcao { Nenhuma, Acordar, Iniciar };
  TAcao Acorda() {
    if (ociosas > 0) return TAcao::Acordar;
    const int vivas = static_cast<int>(threads.size()) + iniciando;
    if (parar || vivas >= limiteThreads || (!umPorLinha && vivas > 0)) return TAcao::Nenhuma;
    ++iniciando;
    return TAcao::Iniciar;
  }
  // proprio: this state, for a thread started to hold.
  void Faz(TAcao acao, const std::shared_ptr<TCompartilhado>& proprio) {
    if (acao == TAcao::Acordar) haTarefa.notify_one();
    if (acao != TAcao::Iniciar) return;
    // Started without the lock: starting a thread takes longer than a file.
    std::thread thread;
    try {
      thread = std::thread(&TMedicaoAntecipada::Trabalha, proprio);
    } catch (const std::system_error&) {
      // None to be had: the rows no thread takes are measured on the run's thread.
    }
    const std::lock_guard trava(mutex);
    if (thread.joinable()) threads.push_back(std::move(thread));  // room reserved for the phase's limit
    if (--iniciando == 0) semIniciar.notify_all();
  }

  // Ends the phase: no thread starts from now on, and the threads waiting
  // wake to end. Gives the threads started, to be joined or left, and in
  // ritmo how the phase ended once it has measured a file.
  std::vector<std::thread> Para(std::optional<TRitmo>& ritmo) {
    std::vector<std::thread> paradas;
    {
      std::unique_lock trava(mutex);
      parar = true;
      semIniciar.wait(trava, [this] { return iniciando == 0; });
      paradas.swap(threads);
      if (cronometrado) ritmo = TRitmo{mediaMicros, umPorLinha};
    }
    haTarefa.notify_all();
    return paradas;
  }

  const TPathMapping mapeamento;
  const TConferencia conferir;
  const double limiteMicros;
  const TMedidor medidor;
  std::shared_ptr<TFolderCache> pastas;  // the phase's; set before the threads start
  int limiteThreads = 0;                  // the phase's most threads; set before the threads start
  std::optional<int> prioridade;          // the threads' (PrioridadeCedida); set before they start

  std::mutex mutex;  // guards what follows
  std::condition_variable haTarefa;
  std::condition_variable haPronta;
  std::deque<TTarefa> janela;  // rows named and not yet asked for: janela.front().linha .. proxima - 1
  int proxima = 0;       // the next row to be named
  int proximaMedir = 0;  // the next row a thread takes; the rows before it are measured or being measured
  bool umPorLinha = false;  // each row named wakes a thread (else one thread a batch)
  // The running average of a file's time, from 0 at the phase's start: the
  // first files, slower for the caches they fill, do not start threads
  // on their own; on a share the first file is enough.
  double mediaMicros = 0;
  bool cronometrado = false;  // a file's time has been added to the average
  bool parar = false;
  std::vector<std::thread> threads;  // the phase's, started as they are needed
  int iniciando = 0;                 // threads being started, not yet in threads
  std::condition_variable semIniciar;  // iniciando came to 0
  int ociosas = 0;                   // threads waiting for a row
};

TMedicaoAntecipada::TMedicaoAntecipada(int paralelo, TPathMapping mapeamento, TConferencia conferir,
                                       std::chrono::microseconds limite, TMedidor medidor,
                                       std::chrono::milliseconds idadeMaxima)
    : paralelo_(std::clamp(paralelo, 1, ParaleloMaximo)),
      lote_(std::max(1, paralelo_ / 4)),
      mapeamento_(std::move(mapeamento)),
      conferir_(conferir),
      limiteMicros_(static_cast<double>(std::max(limite.count(), std::chrono::microseconds::rep{0}))),
      medidor_(std::move(medidor)),
      idadeMaxima_(idadeMaxima),
      estado_(NovoEstado()) {}

TMedicaoAntecipada::~TMedicaoAntecipada() { Encerra(); }

std::shared_ptr<TMedicaoAntecipada::TCompartilhado> TMedicaoAntecipada::NovoEstado() const {
  return std::make_shared<TCompartilhado>(mapeamento_, conferir_, limiteMicros_, medidor_);
}

void TMedicaoAntecipada::Inicia(std::function<std::string(int)> caminhoDe, int total,
                                std::shared_ptr<TFolderCache> pastas) {
  Encerra();
  estado_->pastas = std::move(pastas);
  estado_->limiteThreads = std::min(paralelo_, total);
  estado_->threads.reserve(static_cast<std::size_t>(std::max(estado_->limiteThreads, 0)));
  estado_->prioridade = PrioridadeCedida();
  buscaPropria_.emplace(estado_->pastas);
  caminhoDe_ = std::move(caminhoDe);
  total_ = total;
  {
    // As the last phase ended: the files of the next table lie on the same
    // disk or share. The first phase begins with one thread, until the
    // measurements say otherwise; a limit of 0 wants a thread a row from the
    // start.
    const std::lock_guard trava(estado_->mutex);
    estado_->umPorLinha = limiteMicros_ <= 0;
    if (ritmo_ && limiteMicros_ > 0) {
      estado_->mediaMicros = ritmo_->mediaMicros;
      estado_->umPorLinha = ritmo_->umPorLinha;
    }
  }
  Antecipa();
}

void TMedicaoAntecipada::Antecipa() {
  if (semAntecipar_) return;
  TCompartilhado& estado = *estado_;
  // proxima changes on this thread only: read without the lock.
  const int ate = std::min(total_, pedida_ + paralelo_);
  if (ate <= estado.proxima || (ate - estado.proxima < lote_ && ate < total_)) return;
  // The paths are read before the lock is taken, so that the threads
  // handing in their rows meanwhile do not wait for them.
  std::vector<TCompartilhado::TTarefa> novas;
  novas.reserve(static_cast<std::size_t>(ate - estado.proxima));
  for (int linha = estado.proxima; linha < ate; ++linha) {
    std::string caminho;
    try {
      caminho = caminhoDe_(linha);
    } catch (...) {
      // The run meets the same error when it reads that row itself, at its
      // own time; until then the rows are measured as they come.
      semAntecipar_ = true;
      break;
    }
    TCompartilhado::TTarefa& tarefa = novas.emplace_back();
    tarefa.linha = linha;
    tarefa.caminho = std::move(caminho);
  }
  if (novas.empty()) return;
  TCompartilhado::TAcao acao;
  {
    const std::lock_guard trava(estado.mutex);
    for (TCompartilhado::TTarefa& tarefa : novas) estado.janela.push_back(std::move(tarefa));
    estado.proxima += static_cast<int>(novas.size());
    acao = estado.Acorda();
  }
  // One thread wakes; while rows wake a thread each, it wakes the next.
  estado.Faz(acao, estado_);
}

TMedida TMedicaoAntecipada::Mede(int linha, const std::string& caminho) {
  TCompartilhado& estado = *estado_;
  TCompartilhado::TTarefa tarefa;
  bool nomeada = false;
  {
    std::unique_lock trava(estado.mutex);
    // Rows before this one that were never named were measured here: naming
    // goes on from this row.
    if (estado.janela.empty() && estado.proxima < linha) estado.proxima = estado.proximaMedir = linha;
    if (linha < estado.proxima) {
      if (estado.janela.empty() || estado.janela.front().linha != linha)
        throw std::logic_error("measuring ahead: row " + std::to_string(linha) + " asked out of order");
      // A row no thread has taken yet (the threads are busy, or slow to
      // get the processor) is measured here rather than waited for.
      if (estado.janela.front().estado == TCompartilhado::TEstado::Esperando) {
        ++estado.proximaMedir;
        estado.janela.pop_front();
      } else {
        estado.haPronta.wait(trava,
                             [&estado] { return estado.janela.front().estado == TCompartilhado::TEstado::Pronta; });
        tarefa = std::move(estado.janela.front());
        estado.janela.pop_front();
        nomeada = true;
      }
    }
  }
  pedida_ = linha + 1;
  Antecipa();
  if (nomeada) {
    if (tarefa.erro) std::rethrow_exception(tarefa.erro);
    // Named from the same copy of the rows as the run reads, so never
    // another path; should it be, the row's own path is what counts. A
    // measurement that has waited too long (the run held up) may no longer
    // be the file's: it is taken again.
    const bool recente = std::chrono::steady_clock::now() - tarefa.medidaEm <= idadeMaxima_;
    if (tarefa.caminho == caminho && recente) return std::move(tarefa.medida);
  }
  if (!buscaPropria_) buscaPropria_.emplace();  // asked outside a phase
  std::chrono::steady_clock::duration tempo{};
  TMedida medida = estado.Mede(*buscaPropria_, caminho, tempo);
  TCompartilhado::TAcao acao = TCompartilhado::TAcao::Nenhuma;
  {
    const std::lock_guard trava(estado.mutex);
    if (estado.Cronometra(tempo)) acao = estado.Acorda();
  }
  estado.Faz(acao, estado_);
  return medida;
}

void TMedicaoAntecipada::Encerra() noexcept {
  for (std::thread& thread : estado_->Para(ritmo_)) thread.join();
  estado_ = NovoEstado();
  semAntecipar_ = false;
  buscaPropria_.reset();
  caminhoDe_ = nullptr;
  total_ = 0;
  pedida_ = 0;
}

bool TMedicaoAntecipada::Abandona() noexcept {
  std::vector<std::thread> threads = estado_->Para(ritmo_);
  const bool deixadas = !threads.empty();
  // Each thread holds the phase's state, window and all, until it ends; the
  // run's thread no longer touches it.
  for (std::thread& thread : threads) thread.detach();
  if (deixadas) deixados_.push_back(estado_);
  Encerra();  // a new state; no thread is left to wait for
  return deixadas;
}

int TMedicaoAntecipada::ThreadsDeixadas() const {
  long vivas = 0;
  for (const std::weak_ptr<TCompartilhado>& estado : deixados_) vivas += estado.use_count();
  return static_cast<int>(vivas);
}

void TMedicaoAntecipada::Trabalha(std::shared_ptr<TCompartilhado> compartilhado) {
  TCompartilhado& estado = *compartilhado;
  CedeVez(estado.prioridade);  // the run's thread comes first (MedicaoAntecipada.h)
  TWindowsLookup busca(estado.pastas);  // this thread's own, with the folders of the run
  std::unique_lock trava(estado.mutex);
  for (;;) {
    ++estado.ociosas;
    estado.haTarefa.wait(trava, [&estado] { return estado.parar || estado.Esperando() > 0; });
    --estado.ociosas;
    if (estado.parar) return;  // the rows still waiting are dropped
    // The earliest row waiting: the rows are taken in order.
    TCompartilhado::TTarefa* tarefa =
        &estado.janela[static_cast<std::size_t>(estado.proximaMedir - estado.janela.front().linha)];
    ++estado.proximaMedir;
    tarefa->estado = TCompartilhado::TEstado::Medindo;
    // Read without the lock: a task's path does not change once named, and
    // the window's growing and shrinking at its ends leaves the task in place.
    const std::string& caminho = tarefa->caminho;
    const TCompartilhado::TAcao acao =
        estado.umPorLinha && estado.Esperando() > 0 ? estado.Acorda() : TCompartilhado::TAcao::Nenhuma;
    trava.unlock();
    estado.Faz(acao, compartilhado);
    // Measured into a result of its own: the run's thread may read the
    // window meanwhile, and only takes a row once it is ready. A row being
    // measured stays in the window until then, because the run takes rows
    // in order and waits for each.
    TMedida medida;
    std::exception_ptr erro;
    std::chrono::steady_clock::duration tempo{};
    try {
      medida = estado.Mede(busca, caminho, tempo);
    } catch (...) {
      erro = std::current_exception();  // the run ends at this row: no time to count
    }
    trava.lock();
    if (estado.parar) return;  // the phase is over: nobody asks for the row any more
    const bool maisThreads = !erro && estado.Cronometra(tempo);
    tarefa->medida = std::move(medida);
    tarefa->erro = erro;
    tarefa->estado = TCompartilhado::TEstado::Pronta;
    tarefa->medidaEm = std::chrono::steady_clock::now();
    estado.haPronta.notify_one();
    if (maisThreads) {
      const TCompartilhado::TAcao acao = estado.Acorda();
      trava.unlock();
      estado.Faz(acao, compartilhado);
      trava.lock();
    }
  }
}
