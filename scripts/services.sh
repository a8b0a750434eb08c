# Services that the tests need, started before the tests and stopped afterwards. Sourced by test.sh.
#
# A private RabbitMQ node on loopback for the tests of the cloud NB-Fi link: its own node name, ports, data and log
# folders under a temporary directory, so it neither sees nor disturbs another broker on the machine. The tests find
# it through KESTOR_AMQP_PORT (virtual host "/api", user guest).

KESTOR_RABBIT_DIR=""
KESTOR_RABBIT_NODE=""

# Prints a TCP port of 127.0.0.1 that is free now.
kestor_free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Runs a RabbitMQ command against the private node with the node's environment.
kestor_rabbit() {
    local cmd="$1"
    shift
    env HOME="$KESTOR_RABBIT_DIR" \
        RABBITMQ_NODENAME="$KESTOR_RABBIT_NODE" \
        RABBITMQ_NODE_IP_ADDRESS=127.0.0.1 \
        RABBITMQ_NODE_PORT="$KESTOR_AMQP_PORT" \
        RABBITMQ_DIST_PORT="$KESTOR_RABBIT_DIST_PORT" \
        ERL_EPMD_ADDRESS=127.0.0.1 \
        ERL_EPMD_PORT="$KESTOR_RABBIT_EPMD_PORT" \
        RABBITMQ_MNESIA_BASE="$KESTOR_RABBIT_DIR/mnesia" \
        RABBITMQ_LOG_BASE="$KESTOR_RABBIT_DIR/log" \
        RABBITMQ_PID_FILE="$KESTOR_RABBIT_DIR/rabbit.pid" \
        RABBITMQ_CONFIG_FILE="$KESTOR_RABBIT_DIR/rabbitmq.conf" \
        RABBITMQ_ADVANCED_CONFIG_FILE="$KESTOR_RABBIT_DIR/advanced.config" \
        RABBITMQ_CONF_ENV_FILE="$KESTOR_RABBIT_DIR/rabbitmq-env.conf" \
        RABBITMQ_ENABLED_PLUGINS_FILE="$KESTOR_RABBIT_DIR/enabled_plugins" \
        RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS="-kernel inet_dist_use_interface {127,0,0,1}" \
        RABBITMQ_CTL_ERL_ARGS="-kernel inet_dist_use_interface {127,0,0,1}" \
        "/usr/lib/rabbitmq/bin/$cmd" "$@"
}

kestor_services_start() {
    if [ ! -x /usr/lib/rabbitmq/bin/rabbitmq-server ]; then
        echo "services: rabbitmq-server is not installed; the cloud link tests will be skipped"
        return 0
    fi
    KESTOR_RABBIT_DIR="$(mktemp -d /tmp/kestor-rabbit.XXXXXX)"
    KESTOR_RABBIT_NODE="kestor_$$@localhost"
    KESTOR_AMQP_PORT="$(kestor_free_port)"
    KESTOR_RABBIT_DIST_PORT="$(kestor_free_port)"
    KESTOR_RABBIT_EPMD_PORT="$(kestor_free_port)"
    mkdir -p "$KESTOR_RABBIT_DIR/mnesia" "$KESTOR_RABBIT_DIR/log"
    : >"$KESTOR_RABBIT_DIR/rabbitmq-env.conf"
    echo "[]." >"$KESTOR_RABBIT_DIR/enabled_plugins"
    # the node is born with the virtual host "/api" and guest's permissions on it: no slow control calls
    cat >"$KESTOR_RABBIT_DIR/rabbitmq.conf" <<'CONF'
loopback_users.guest = true
default_vhost = /api
default_user = guest
default_pass = guest
default_permissions.configure = .*
default_permissions.read = .*
default_permissions.write = .*
CONF
    # a private cookie: HOME is the temporary directory for every command of the node
    head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$KESTOR_RABBIT_DIR/.erlang.cookie"
    chmod 400 "$KESTOR_RABBIT_DIR/.erlang.cookie"

    echo "== Starting RabbitMQ on 127.0.0.1:$KESTOR_AMQP_PORT"
    kestor_rabbit rabbitmq-server -detached >"$KESTOR_RABBIT_DIR/start.log" 2>&1 || true
    local up=0
    for _ in $(seq 300); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$KESTOR_AMQP_PORT") 2>/dev/null; then
            up=1
            break
        fi
        sleep 0.1
    done
    # the AMQP listener opens last in the boot, so an answering port means a booted node
    if [ "$up" = 1 ]; then
        export KESTOR_AMQP_PORT
        echo "== RabbitMQ ready (node $KESTOR_RABBIT_NODE)"
    else
        echo "services: RabbitMQ did not start; the cloud link tests will be skipped (or fail in CI)"
        tail -n 20 "$KESTOR_RABBIT_DIR/start.log" "$KESTOR_RABBIT_DIR"/log/*.log 2>/dev/null || true
        unset KESTOR_AMQP_PORT
    fi
    return 0
}

kestor_services_stop() {
    if [ -z "$KESTOR_RABBIT_DIR" ] || [ ! -d "$KESTOR_RABBIT_DIR" ]; then
        return 0
    fi
    local pid=""
    pid="$(cat "$KESTOR_RABBIT_DIR/rabbit.pid" 2>/dev/null || true)"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        # the Erlang VM shuts the node down cleanly on SIGTERM, much faster than a control command
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    else
        timeout 30 bash -c "$(declare -f kestor_rabbit); $(declare -p KESTOR_RABBIT_DIR KESTOR_RABBIT_NODE \
            KESTOR_AMQP_PORT KESTOR_RABBIT_DIST_PORT KESTOR_RABBIT_EPMD_PORT); kestor_rabbit rabbitmqctl -q shutdown" \
            >/dev/null 2>&1 || true
    fi
    # epmd outlives the node otherwise; this one listens on the node's own epmd port only
    env ERL_EPMD_PORT="$KESTOR_RABBIT_EPMD_PORT" epmd -kill >/dev/null 2>&1 || true
    rm -rf "$KESTOR_RABBIT_DIR"
    KESTOR_RABBIT_DIR=""
    return 0
}
