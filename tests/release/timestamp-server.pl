#!/usr/bin/perl
# A time-stamp service (RFC 3161) on the loopback, for the release test:
#   timestamp-server.pl <folder>
# The folder holds the service's key and certificate, tsa.key and tsa.pem
# (a certificate for time stamping alone). It listens on a free port of
# 127.0.0.1, which it writes to <folder>/port once it listens, answers each
# POST with `openssl ts -reply`, and writes each request's first line and
# headers to <folder>/requests.log. It serves until it is stopped.
use strict;
use warnings;
use IO::Socket::INET;

my $folder = shift or die "usage: timestamp-server.pl <folder>\n";
open(my $config, '>', "$folder/tsa.cnf") or die "timestamp-server.pl: $folder: $!\n";
print $config <<"END";
[ tsa ]
default_tsa = service
[ service ]
serial = $folder/serial
signer_cert = $folder/tsa.pem
certs = $folder/tsa.pem
signer_key = $folder/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
END
close $config;
open(my $serial, '>', "$folder/serial") or die;
print $serial "01\n";
close $serial;
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 5,
                                   ReuseAddr => 1, Proto => 'tcp')
  or die "timestamp-server.pl: cannot listen: $!\n";
open(my $port, '>', "$folder/port.tmp") or die;
print $port $server->sockport(), "\n";
close $port;
rename("$folder/port.tmp", "$folder/port") or die;

while (my $client = $server->accept()) {
  binmode $client;
  my ($head, $length) = ('', 0);
  while (defined(my $line = <$client>)) {
    $head .= $line;
    $length = $1 if $line =~ /^Content-Length:\s*(\d+)/i;
    last if $line =~ /^\r?\n$/;
  }
  my $query = '';
  read($client, $query, $length) if $length > 0;
  open(my $log, '>>', "$folder/requests.log") or die;
  print $log $head;
  close $log;
  open(my $file, '>', "$folder/query.tsq") or die;
  binmode $file;
  print $file $query;
  close $file;
  my $status = system('openssl', 'ts', '-reply', '-config', "$folder/tsa.cnf",
                      '-queryfile', "$folder/query.tsq", '-out', "$folder/reply.tsr");
  my $reply = '';
  if ($status == 0 && open(my $in, '<', "$folder/reply.tsr")) {
    binmode $in;
    local $/;
    $reply = <$in>;
    close $in;
  }
  if ($reply ne '') {
    print $client "HTTP/1.1 200 OK\r\nContent-Type: application/timestamp-reply\r\n",
                  "Content-Length: ", length($reply), "\r\nConnection: close\r\n\r\n", $reply;
  } else {
    print $client "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  close $client;
}
