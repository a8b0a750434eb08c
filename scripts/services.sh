# Services that the tests need, started before the tests and stopped afterwards. Sourced by test.sh.

kestor_services_start() {
    :
}

kestor_services_stop() {
    :
}
