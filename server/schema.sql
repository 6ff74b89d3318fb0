-- The community campaign store: users, every version of their campaigns, and the two read-only
-- functions the game calls over HTTP. Load it into an empty database as the owner of that
-- database (psql -v ON_ERROR_STOP=1 -f schema.sql); loading it again keeps the data.
--
-- The anonymous role web_anon may do one thing only: execute get_latest_campaign and
-- get_all_users_latest_campaigns. The tables live in the schema campaign_store, which web_anon
-- cannot even look into; the functions run as their owner with a fixed search_path, so no
-- object a caller creates can stand in for ours.

begin;

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'web_anon') then
    create role web_anon nologin;
  end if;
end
$$;

create schema if not exists campaign_store;
revoke all on schema campaign_store from public;

create table if not exists campaign_store.users (
  id text primary key default gen_random_uuid()::text,
  username text not null unique
    check (length(username) between 1 and 64 and username !~ '[[:cntrl:]]'),
  created_at timestamptz not null default now()
);

create table if not exists campaign_store.campaign_versions (
  created_by text not null references campaign_store.users (id),
  name text not null
    check (length(name) between 1 and 200 and name !~ '[[:cntrl:]]' and name !~ '^data:'),
  version integer not null check (version >= 1),
  data text not null,
  published boolean not null default false,
  created_at timestamptz not null default now(),
  primary key (created_by, name, version)
);

-- The directory walks the latest (published) version of every campaign.
create index if not exists campaign_versions_published
  on campaign_store.campaign_versions (created_by, name, version) where published;

revoke all on all tables in schema campaign_store from public;

-- One campaign record: the version asked for, or the latest when p_version is null.
create or replace function public.get_latest_campaign(
  p_campaign_name text, p_user_id text, p_version integer default null)
returns json
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
set timezone = 'UTC'
as $$
declare
  record_json json;
begin
  select json_build_object('data', v.data, 'created_by', v.created_by, 'name', v.name,
                           'version', v.version, 'published', v.published)
    into record_json
    from campaign_store.campaign_versions v
   where v.created_by = p_user_id
     and v.name = p_campaign_name
     and (p_version is null or v.version = p_version)
   order by v.version desc
   limit 1;
  if record_json is null then
    raise exception using
      message = 'campaign not found',
      detail = case when p_version is null
                 then format('user %s has no campaign named %s', p_user_id, p_campaign_name)
                 else format('user %s has no version %s of a campaign named %s',
                             p_user_id, p_version, p_campaign_name) end,
      hint = 'check the user id, the campaign name and the version';
  end if;
  return record_json;
end
$$;

-- Every user's latest campaigns, newest first within a user; users by name. With
-- p_published_only (null counts as true) a campaign shows its latest published version.
create or replace function public.get_all_users_latest_campaigns(p_published_only boolean)
returns json
language sql stable security definer
set search_path = pg_catalog, pg_temp
set timezone = 'UTC'
as $$
  with latest as (
    select distinct on (v.created_by, v.name) v.created_by, v.name, v.created_at
      from campaign_store.campaign_versions v
     where v.published or not coalesce(p_published_only, true)
     order by v.created_by, v.name, v.version desc
  ),
  per_user as (
    select u.id, u.username,
           json_agg(json_build_object('name', l.name, 'created_at', l.created_at)
                    order by l.created_at desc, l.name) as campaigns
      from latest l
      join campaign_store.users u on u.id = l.created_by
     group by u.id, u.username
  )
  select coalesce(json_agg(json_build_object('user', json_build_object('id', p.id,
                                                                       'username', p.username),
                                             'campaigns', p.campaigns)
                           order by lower(p.username), p.username, p.id),
                  '[]'::json)
    from per_user p
$$;

-- Authors' tool, not for web_anon: stores the next version of a user's campaign, creating the
-- user on first use, and returns the user id and the version given.
create or replace function campaign_store.add_campaign_version(
  p_username text, p_campaign_name text, p_data text, p_published boolean,
  out user_id text, out version integer)
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
  insert into campaign_store.users (username) values (p_username)
    on conflict (username) do nothing;
  select u.id into user_id from campaign_store.users u where u.username = p_username;
  -- Serialise writers of one user so two adds never pick the same version.
  perform 1 from campaign_store.users u where u.id = user_id for update;
  select coalesce(max(v.version), 0) + 1 into version
    from campaign_store.campaign_versions v
   where v.created_by = user_id and v.name = p_campaign_name;
  insert into campaign_store.campaign_versions (created_by, name, version, data, published)
    values (user_id, p_campaign_name, version, p_data, coalesce(p_published, false));
end
$$;

revoke all on function public.get_latest_campaign(text, text, integer) from public;
revoke all on function public.get_all_users_latest_campaigns(boolean) from public;
revoke all on function campaign_store.add_campaign_version(text, text, text, boolean) from public;
grant usage on schema public to web_anon;
grant execute on function public.get_latest_campaign(text, text, integer) to web_anon;
grant execute on function public.get_all_users_latest_campaigns(boolean) to web_anon;

commit;
