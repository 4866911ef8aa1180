#pragma once
// Running the kill tests' children: a program started with arguments and an environment
// of its own, its standard output collected, and how it ended.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

struct ChildOutcome {
    bool Killed = false;  // ended by SIGKILL
    int ExitCode = -1;
    std::string Out;
};

// `extraEnv` entries ("NAME=value") come before the inherited environment, so they win.
inline ChildOutcome RunChildProgram(const std::string& program, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extraEnv = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : extraEnv) envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ChildOutcome outcome;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) outcome.Out.append(buffer, n);
    close(pipeFds[0]);
    if (spawned != 0) return outcome;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return outcome;
    outcome.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
    return outcome;
}

// What a session child that ran to its end says about the session (SessionChild.cpp).
struct SessionRun {
    long Boundaries = -1;
    long Started = -1;   // boundaries when Connect returned
    long Stopping = -1;  // boundaries when Disconnect began; -1: it did not
    int State = -1;
    int Connected = -1;
};

inline SessionRun ParseSessionRun(const std::string& out) {
    SessionRun run;
    const size_t at = out.find("boundaries ");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "boundaries %ld started %ld stopping %ld state %d connected %d",
                    &run.Boundaries, &run.Started, &run.Stopping, &run.State, &run.Connected);
    return run;
}
