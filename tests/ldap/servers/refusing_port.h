// A port of 127.0.0.1 that is bound but not listening, for as long as this
// lives: a connection to it is refused, and no other process takes it.
#pragma once

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};
