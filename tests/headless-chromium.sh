# Sourced by the tests that read a page in a real browser. Headless Chromium
# as they run it: as root (no sandbox), without a GPU, and with none of the
# browser's own traffic (updates, sync, QUIC, first-run pages).
CHROMIUM_FLAGS=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync)
