/* Preloaded into the processes of the sanitizer run: libraries loaded at
 * run time (SDL's video and D-Bus helpers, the Mesa GL driver) stay loaded
 * until the process ends. Unloaded, what their globals still held would be
 * reported as leaks, from a module nobody can name. Built without the
 * sanitizers, so that it also loads into Xvfb and xdotool. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
